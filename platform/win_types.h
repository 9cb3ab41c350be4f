// The handful of Win32 value types that portable code shares with the Win32 side
// (message parameters, rectangles, points). On Windows they come from <windows.h>;
// elsewhere they are declared here with the same layout so that portable code and its
// native tests compile unchanged.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cstdint>

using UINT = unsigned int;
using DWORD = std::uint32_t;
using BOOL = int;
using BYTE = unsigned char;
using LONG = std::int32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

struct RECT {
  LONG left, top, right, bottom;
};
struct POINT {
  LONG x, y;
};
struct SIZE {
  LONG cx, cy;
};

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#endif
