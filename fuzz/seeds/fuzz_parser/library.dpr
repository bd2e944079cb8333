library L;
exports F name 'F';
begin
end.
