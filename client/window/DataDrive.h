// The drive for the default cache folder.
#pragma once

#include "platform/Drives.h"

#include <string>
#include <vector>

// The root of the fixed drive, other than the system drive, with the most
// whole GiB free (at least one, earlier root on a tie); "" when none.
std::string FindDataDrive();
std::string FindDataDrive(const std::vector<platform::drives::Drive>& drives);
