// SPDX-License-Identifier: GPL-2.0-or-later
#include "library_aborts.h"

// Qt on Windows brings no GLib.
void EndOnLibraryAborts() {}
