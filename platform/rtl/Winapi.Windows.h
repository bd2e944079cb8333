// Stand-in for the few Windows services the expert asks for directly.
#pragma once

#include <string>

// Longest computer name Windows hands out (its NetBIOS name).
inline constexpr size_t MAX_COMPUTERNAME_LENGTH = 15;

// The computer's name: the host name's first label (up to its first "."),
// cut to MAX_COMPUTERNAME_LENGTH characters; empty when the system gives none.
std::string GetComputerName();

// A bitmap handle; null when there is no bitmap.
using HBITMAP = void*;
