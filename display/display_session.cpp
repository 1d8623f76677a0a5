// SPDX-License-Identifier: GPL-2.0-or-later
#include "display_session.h"

#include <QByteArray>
#include <QtGlobal>

const char *const kLostDisplayConnection =
	"the connection to the display server was lost";

void ApplyEnvironment(const Environment &environment)
{
	for (const EnvironmentSetting &setting : environment) {
		const char *name = setting.name.c_str();
		if (setting.overwrite || !qEnvironmentVariableIsSet(name))
			qputenv(name, QByteArray::fromStdString(setting.value));
	}
}
