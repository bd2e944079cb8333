unit TextTests;

interface

uses
  SysUtils, fpcunit, testregistry;

type
  TTextTests = class(TTestCase)
  published
    procedure TestUpperCase;
    procedure TestTrim;
    procedure TestPadding;
    procedure TestLowerCase;
  end;

implementation

procedure TTextTests.TestUpperCase;
begin
  AssertEquals('ABC', UpperCase('abc'));
end;

procedure TTextTests.TestTrim;
begin
  AssertEquals('x', Trim('  x  '));
end;

procedure TTextTests.TestPadding;
begin
  Ignore('padding is not written yet');
end;

procedure TTextTests.TestLowerCase;
begin
  AssertEquals('abc', LowerCase('ABC'));
end;

initialization
  RegisterTest(TTextTests);
end.
