program SampleTests;

{$APPTYPE CONSOLE}

uses
  BramblecastRunner in 'runner/BramblecastRunner.pas',
  Calculator in 'src/Calculator.pas',
  CalculatorTests in 'tests/CalculatorTests.pas',
  TextTests in 'tests/TextTests.pas';

begin
  ExitCode := RunRegisteredTests;
end.
