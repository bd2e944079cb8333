// A library that holds nothing: it stands in for a package of the IDE.
int ExceptionDiagStandIn = 0;
