unit CalculatorTests;

interface

uses
  SysUtils, fpcunit, testregistry, Calculator;

type
  TCalculatorTests = class(TTestCase)
  published
    procedure TestAdd;
    procedure TestAddNegative;
    procedure TestSubtract;
    procedure TestDivideByZero;
    procedure TestAverage;
  end;

implementation

procedure TCalculatorTests.TestAdd;
begin
  AssertEquals('2 + 3', 5, Add(2, 3));
end;

procedure TCalculatorTests.TestAddNegative;
begin
  AssertEquals('-2 + -3', -5, Add(-2, -3));
end;

procedure TCalculatorTests.TestSubtract;
begin
  AssertEquals('5 - 3', 2, Subtract(5, 3));
end;

procedure TCalculatorTests.TestDivideByZero;
begin
  AssertEquals('1 div 0', 0, Divide(1, 0));
end;

procedure TCalculatorTests.TestAverage;
begin
  Assert(Average([]) = 1, 'the average of nothing');
end;

initialization
  RegisterTest(TCalculatorTests);
end.
