unit Seed;

interface

uses System.SysUtils, Generics.Collections;

type
  TPoint = record X, Y: Integer; case Boolean of True: (Z: Byte); end;
  IThing = interface ['{00000000-0000-0000-0000-000000000001}'] procedure Go; end;
  TList<T: class, constructor> = class(TObject, IThing)
  strict private
    FItems: array of T;
    class var FCount: Integer;
  public
    type TInner = class end;
    constructor Create; overload;
    procedure Go; virtual; abstract;
    function Get(I: Integer): T; inline;
    property Items[I: Integer]: T read Get; default;
  end;
  TProc = reference to procedure(const S: string);

const C: array[0..1] of Integer = ((1), 2);

implementation

constructor TList<T>.Create;
var
  P: TProc;
begin
  inherited;
  P := procedure(const S: string) begin Writeln(S) end;
  for var I := 0 to 9 do
    case I mod 3 of
      0: Continue;
      1..2: if (I > 1) and not (I in [4, 5]) then Break else Exit;
    end;
  try
    with Self do raise Exception.Create('x') at nil;
  except
    on E: Exception do ;
  end;
  repeat until True;
  while False do ;
  FItems := [];
  P(Format('%d', [Ord(A < B)]));
end;

function TList<T>.Get(I: Integer): T;
begin
  Result := FItems[I]^.X.Y;
end;

end.
