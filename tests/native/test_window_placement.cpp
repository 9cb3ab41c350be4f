// Where a window opens: centred on its reference, kept inside the work area, and when it
// is larger than the work area, its top-right part (buttons and caption) kept on it.
#include <gtest/gtest.h>

#include "ui/window_placement.h"

namespace {

TEST(WindowPlacement, CentredThenKeptInsideTheWorkArea) {
  const RECT desk{0, 0, 1920, 1040};    // a taskbar at the bottom
  const RECT left{-1920, 40, 0, 1080};  // a monitor on the left, taskbar on top
  const RECT wide{-3000, -3000, 3000, 3000};
  struct Case {
    const char* what;
    RECT reference;
    SIZE window;
    RECT work;
    POINT expected;
  };
  const Case cases[] = {
      {"fits, on the work area", desk, {800, 400}, desk, {560, 320}},
      {"fits, on an owner", {100, 100, 900, 500}, {300, 200}, desk, {350, 200}},
      {"owner off the left and top", {-500, -300, 100, 100}, {400, 300}, desk, {0, 0}},
      {"owner off the right and bottom", {1800, 900, 2400, 1300}, {400, 300}, desk, {1520, 740}},
      {"exactly as large as the work area", desk, {1920, 1040}, desk, {0, 0}},
      {"wider: right edge on the right", desk, {2560, 400}, desk, {-640, 320}},
      {"wider, owner far left", {-900, 0, -100, 600}, {2000, 200}, desk, {-80, 200}},
      {"taller: top edge on the top", {0, 600, 1920, 1040}, {800, 1200}, desk, {560, 0}},
      {"wider and taller", desk, {2560, 1440}, desk, {-640, 0}},
      {"work area not at 0,0", left, {1001, 501}, left, {-1460, 310}},
      {"wider there", left, {2560, 600}, left, {-2560, 260}},
      {"taller there", left, {600, 1440}, left, {-1260, 40}},
      {"integer division truncates toward zero", {-7, -7, 0, 0}, {3, 3}, wide, {-4, -4}},
      {"a negative size counts as 0", desk, {-50, -50}, desk, {960, 520}},
  };
  for (const Case& c : cases) {
    const POINT got = ui::PlaceWindow(c.reference, c.window, c.work);
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
  }
}

}  // namespace
