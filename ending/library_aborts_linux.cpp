// SPDX-License-Identifier: GPL-2.0-or-later
#include "library_aborts.h"

#include <glib.h>
#include <string>

#include "run_end.h"

namespace {

// Called by GLib on the thread that met the error, in place of its own
// handler, after which GLib would abort.
void EndOnGLibError(const gchar *domain, GLogLevelFlags, const gchar *message,
		    gpointer)
{
	const std::string what = std::string(domain ? domain : "GLib") +
				 " could not go on (" +
				 (message ? message : "no message") +
				 "): the limits on memory (ulimit -v) or on "
				 "processes and threads (ulimit -u) may be too low";
	EndAtOnce(what.c_str(), 1);
}

} // namespace

void EndOnLibraryAborts()
{
	for (const char *domain : {"GLib", "GLib-GIO", "GLib-GObject"})
		g_log_set_handler(domain,
				  GLogLevelFlags(G_LOG_LEVEL_ERROR |
						 G_LOG_FLAG_FATAL |
						 G_LOG_FLAG_RECURSION),
				  EndOnGLibError, nullptr);
}
