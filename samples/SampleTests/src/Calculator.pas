unit Calculator;

// The code under test: a few small routines.

interface

function Add(A, B: Integer): Integer;
function Subtract(A, B: Integer): Integer;
function Divide(A, B: Integer): Integer;
function Average(const Values: array of Integer): Double;

implementation

function Add(A, B: Integer): Integer;
begin
  Result := A + B;
end;

function Subtract(A, B: Integer): Integer;
begin
  // A deliberate slip, so that one test of the sample fails.
  Result := B - A;
end;

function Divide(A, B: Integer): Integer;
begin
  Result := A div B;
end;

function Average(const Values: array of Integer): Double;
var
  V: Integer;
begin
  Result := 0;
  for V in Values do
    Result := Result + V;
  if Length(Values) > 0 then
    Result := Result / Length(Values);
end;

end.
