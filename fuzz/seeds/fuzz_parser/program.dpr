program P;
label 1;
begin
  1: goto 1;
  asm
    nop
  end;
end.
