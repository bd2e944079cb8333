program Prog;
type
  TBase = class
    procedure TestIt;
  end;
  TDerived = class(TBase)
  end;
procedure TBase.TestIt;
begin
  with Self do
    case 1 of
      1: ;
    end;
end;
begin
end.
