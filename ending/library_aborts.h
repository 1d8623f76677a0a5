// SPDX-License-Identifier: GPL-2.0-or-later
// Libraries that end the process themselves when a resource runs out: GLib
// aborts (with SIGTRAP, in a thread that blocks every signal, so no fault
// handler sees it) when it cannot start a thread. The run then still ends
// with its lumaro: line, the exit line and exit code 1.
#pragma once

// From now on a GLib error (the level after which GLib aborts) ends the run
// through EndAtOnce with GLib's message. On systems without GLib in the
// process it does nothing.
void EndOnLibraryAborts();
