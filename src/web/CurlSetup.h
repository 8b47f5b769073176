#pragma once

#include <cstddef>

// libcurl started once for the whole program, with its memory taken from
// allocation functions of ours that overwrite every block before it is freed:
// curl keeps copies of the server password (the user:password line, the
// Authorization header) in blocks of its own. Every use of curl in this library
// calls CurlReady() first; nothing else in the program may start curl.
bool CurlReady();

// Tests: sees each block curl frees, once as curl left it (wiped false) and once
// overwritten (wiped true), just before it goes back to the system. Null: none.
using CurlBlockObserver = void (*)(const unsigned char* data, std::size_t size, bool wiped);
void SetCurlBlockObserverForTest(CurlBlockObserver observer);
