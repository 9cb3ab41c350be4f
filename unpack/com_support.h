// Lifetime of the COM-style objects exchanged with the 7-Zip library: the layer's own
// objects are counted by platform::RefCounted, references held by platform::ComPtr.
#pragma once

#include "platform/com_ptr.h"
#include "platform/ref_counted.h"

namespace unpack {

using platform::ComPtr;
using platform::RefCounted;

}  // namespace unpack
