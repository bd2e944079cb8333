unit BramblecastRunner;

// A small test runner for fpcunit tests that reports to the Bramblecast
// explorer in the IDE, as a test framework's runner would: it reads
// BramblecastSettings.ini beside the program, asks the listener for the run
// options and the selected tests, and posts the start, each result and the
// end of the run. Without a settings file it prints the results instead.

{$mode delphi}{$H+}

interface

// Runs the registered tests; the result is the program's exit code
// (0 when no test failed or raised an error).
function RunRegisteredTests: Integer;

implementation

uses
  {$IFDEF UNIX}BaseUnix,{$ENDIF}
  Classes, SysUtils, IniFiles, lnfodwrf, fpjson, jsonparser, Sockets, ssockets, fphttpclient, fpcunit,
  testregistry;

type
  TOutcome = record
    ResultType: string;
    Message: string;
    LineNumber: Integer;
  end;

  // Hears fpcunit's notices for one test at a time.
  TOutcomeListener = class(TInterfacedObject, ITestListener)
  public
    Outcome: TOutcome;
    procedure AddFailure(ATest: TTest; AFailure: TTestFailure);
    procedure AddError(ATest: TTest; AError: TTestFailure);
    procedure StartTest(ATest: TTest);
    procedure EndTest(ATest: TTest);
    procedure StartTestSuite(ATestSuite: TTestSuite);
    procedure EndTestSuite(ATestSuite: TTestSuite);
  end;

  // Sends each segment at once (TCP_NODELAY). The client writes a request's
  // header and its body apart; with Nagle's algorithm the small body would
  // wait for the listener to acknowledge the header, which it delays by some
  // 40 ms on a kept-alive connection: every post would stall that long.
  TNoDelaySocketHandler = class(TSocketHandler)
  public
    function Connect: Boolean; override;
  end;

  TRunnerHTTPClient = class(TFPHTTPClient)
  protected
    function GetSocketHandler(const UseSSL: Boolean): TSocketHandler; override;
  end;

var
  BaseUrl: string;
  Client: TFPHTTPClient;

function TNoDelaySocketHandler.Connect: Boolean;
var
  One: Longint;
begin
  Result := inherited Connect;
  One := 1;
  if Result then
    fpSetSockOpt(Socket.Handle, IPPROTO_TCP, TCP_NODELAY, @One, SizeOf(One));
end;

function TRunnerHTTPClient.GetSocketHandler(const UseSSL: Boolean): TSocketHandler;
begin
  if UseSSL then
    Result := inherited GetSocketHandler(UseSSL)
  else
    Result := TNoDelaySocketHandler.Create;
end;

// The line of the test's own unit at which the current exception was raised:
// the first frame of its backtrace that lies in that unit's source file.
function RaisedAtLine(ATest: TTest): Integer;
var
  Frames: PCodePointer;
  I, Line: Integer;
  Func, Source: ShortString;
  UnitFile: string;
begin
  Result := 0;
  UnitFile := LowerCase(ATest.ClassType.UnitName) + '.pas';
  Frames := ExceptFrames;
  for I := -1 to ExceptFrameCount - 1 do
  begin
    Func := '';
    Source := '';
    Line := 0;
    if I < 0 then
    begin
      if not GetLineInfo(CodePtrUInt(ExceptAddr), Func, Source, Line) then
        Continue;
    end
    else if not GetLineInfo(CodePtrUInt(Frames[I]), Func, Source, Line) then
      Continue;
    if (Line > 0) and (LowerCase(ExtractFileName(Source)) = UnitFile) then
      Exit(Line);
  end;
end;

procedure TOutcomeListener.AddFailure(ATest: TTest; AFailure: TTestFailure);
begin
  if AFailure.IsIgnoredTest then
    Outcome.ResultType := 'Skipped'
  else
    Outcome.ResultType := 'Failed';
  Outcome.Message := AFailure.ExceptionMessage;
  Outcome.LineNumber := RaisedAtLine(ATest);
end;

procedure TOutcomeListener.AddError(ATest: TTest; AError: TTestFailure);
begin
  Outcome.ResultType := 'Error';
  // Written as the IDE shows an exception, so that an assertion's message
  // (which names its file and line) leads back to the source.
  Outcome.Message := Format('%s with message ''%s''', [AError.ExceptionClassName, AError.ExceptionMessage]);
  Outcome.LineNumber := RaisedAtLine(ATest);
end;

procedure TOutcomeListener.StartTest(ATest: TTest);
begin
end;

procedure TOutcomeListener.EndTest(ATest: TTest);
begin
end;

procedure TOutcomeListener.StartTestSuite(ATestSuite: TTestSuite);
begin
end;

procedure TOutcomeListener.EndTestSuite(ATestSuite: TTestSuite);
begin
end;

// ---- The listener's protocol ----------------------------------------------

function Request(const Method, Route, Body: string): string;
var
  Answer: TStringStream;
begin
  Client.RequestBody := nil;
  if Body <> '' then
  begin
    Client.RequestHeaders.Values['Content-Type'] := 'application/json';
    Client.RequestBody := TStringStream.Create(Body);
  end;
  Answer := TStringStream.Create('');
  try
    Client.HTTPMethod(Method, BaseUrl + '/' + Route, Answer, [200]);
    Result := Answer.DataString;
  finally
    Answer.Free;
    Client.RequestBody.Free;
    Client.RequestBody := nil;
  end;
end;

function TestKey(T: TTestCase): string;
begin
  Result := T.ClassType.UnitName + '.' + T.ClassName + '.' + T.TestName;
end;

function ResultJson(T: TTestCase; const O: TOutcome; Duration: QWord): TJSONObject;
begin
  Result := TJSONObject.Create;
  Result.Add('resulttype', O.ResultType);
  Result.Add('testname', T.TestName);
  Result.Add('fixturename', T.ClassName);
  Result.Add('duration', Int64(Duration));
  Result.Add('exceptionmessage', O.Message);
  Result.Add('unitname', T.ClassType.UnitName);
  Result.Add('classname', T.ClassName);
  Result.Add('methodname', T.TestName);
  Result.Add('path', T.ClassType.UnitName + '.' + T.ClassName);
  Result.Add('linenumber', O.LineNumber);
  Result.Add('status', O.ResultType);
end;

procedure PostResults(Results: TJSONArray);
begin
  if Results.Count > 0 then
    Request('POST', 'tests/results', Results.AsJSON);
  Results.Clear;
end;

// ---- Running ---------------------------------------------------------------

procedure CollectTests(Test: TTest; List: TList);
var
  I: Integer;
begin
  if Test is TTestCase then
    List.Add(Test)
  else if Test is TTestSuite then
    for I := 0 to TTestSuite(Test).ChildTestCount - 1 do
      CollectTests(TTestSuite(Test).Test[I], List);
end;

function RunOne(T: TTestCase; out Duration: QWord): TOutcome;
var
  Listener: TOutcomeListener;
  Intf: ITestListener;
  Res: TTestResult;
  Started: QWord;
begin
  Listener := TOutcomeListener.Create;
  Intf := Listener;
  Listener.Outcome.ResultType := 'Passed';
  Res := TTestResult.Create;
  try
    Res.AddListener(Intf);
    Started := GetTickCount64;
    T.Run(Res);
    Duration := GetTickCount64 - Started;
    Result := Listener.Outcome;
  finally
    Res.Free;
  end;
end;

function RunRegisteredTests: Integer;
var
  Tests, Selected: TList;
  Ini: TIniFile;
  Options, Selection: TJSONData;
  SelectedKeys: TStringList;
  Results: TJSONArray;
  ExecuteTests, ShowProgress: Boolean;
  I: Integer;
  T: TTestCase;
  O: TOutcome;
  Duration: QWord;
begin
  Result := 0;
  {$IFDEF UNIX}
  // The HTTP client writes to a socket the listener may have closed.
  fpSignal(SIGPIPE, SignalHandler(SIG_IGN));
  {$ENDIF}
  Ini := TIniFile.Create(ExtractFilePath(ParamStr(0)) + 'BramblecastSettings.ini');
  try
    BaseUrl := Ini.ReadString('Config', 'BaseUrl', '');
  finally
    Ini.Free;
  end;

  Tests := TList.Create;
  Selected := TList.Create;
  SelectedKeys := TStringList.Create;
  Results := TJSONArray.Create;
  Client := TRunnerHTTPClient.Create(nil);
  try
    CollectTests(GetTestRegistry, Tests);
    ExecuteTests := True;
    ShowProgress := False;
    if BaseUrl <> '' then
    begin
      Client.KeepConnection := True;
      Options := GetJSON(Request('GET', 'options', ''));
      try
        ExecuteTests := TJSONObject(Options).Get('ExecuteTests', True);
        ShowProgress := TJSONObject(Options).Get('ShowProgress', False);
      finally
        Options.Free;
      end;
      Selection := GetJSON(Request('GET', 'tests', ''));
      try
        with TJSONObject(Selection).Arrays['SelectedTests'] do
          for I := 0 to Count - 1 do
            SelectedKeys.Add(Strings[I]);
      finally
        Selection.Free;
      end;
    end;
    for I := 0 to Tests.Count - 1 do
      if (SelectedKeys.Count = 0) or (SelectedKeys.IndexOf(TestKey(TTestCase(Tests[I]))) >= 0) then
        Selected.Add(Tests[I]);

    if BaseUrl <> '' then
      Request('POST', 'tests/started?totalcount=' + IntToStr(Selected.Count), '');
    for I := 0 to Selected.Count - 1 do
    begin
      T := TTestCase(Selected[I]);
      if not ExecuteTests then
      begin
        // Discovery: the tests are named, not run.
        O.ResultType := 'Skipped';
        O.Message := '';
        O.LineNumber := 0;
        Results.Add(ResultJson(T, O, 0));
        Continue;
      end;
      if ShowProgress and (BaseUrl <> '') then
      begin
        O.ResultType := 'Running';
        O.Message := '';
        O.LineNumber := 0;
        Results.Add(ResultJson(T, O, 0));
        PostResults(Results);
      end;
      O := RunOne(T, Duration);
      if (O.ResultType = 'Failed') or (O.ResultType = 'Error') then
        Result := 1;
      if BaseUrl = '' then
        WriteLn(Format('%-8s %s (%d ms, line %d) %s', [O.ResultType, TestKey(T), Duration, O.LineNumber, O.Message]))
      else
      begin
        Results.Add(ResultJson(T, O, Duration));
        if ShowProgress then
          PostResults(Results);
      end;
    end;
    if BaseUrl <> '' then
    begin
      PostResults(Results);
      Request('POST', 'tests/finished', '');
    end;
  finally
    Client.Free;
    Results.Free;
    SelectedKeys.Free;
    Selected.Free;
    Tests.Free;
  end;
end;

end.
