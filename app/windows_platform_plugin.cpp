// SPDX-License-Identifier: GPL-2.0-or-later
// A static Qt has its platform plugins linked in, and finds one only when the
// program names it; in the program itself, since an object of a static
// library that nothing calls is left out of the link.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
