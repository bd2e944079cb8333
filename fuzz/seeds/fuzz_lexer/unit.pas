unit Seed;
{$DEFINE A}{$IFDEF A}{$IF Defined(A) and (CompilerVersion >= 20.0)}
const C = #13#$0A + 'it''s' + $FF + %101 + &01 + 1.5e3;
{$ELSEIF Declared(B)}{$ELSE}(* no *){$IFEND}{$ENDIF}
{$I part.inc} {$INCLUDE 'two.inc'} {$I -missing.inc}
{$IFNDEF B} // line
var &begin: Integer; {$UNDEF A} {$SCOPEDENUMS ON}
{$ENDIF}
procedure P; asm mov eax, 1 end;
{$IFOPT R+}x{$ENDIF} {$R *.res}
end.