// SPDX-License-Identifier: GPL-2.0-or-later
#include "what_runs.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <obs.h>
#include <util/base.h>

#include "lumaro_version.h"
#include "platform.h"

namespace {

std::string QtVersions()
{
	std::string versions = qVersion();
	// The library found at run time may be newer than the headers.
	if (versions != QT_VERSION_STR)
		versions += " (built with " QT_VERSION_STR ")";
	return versions;
}

// The engine's version as the engine reports it, and the package it came
// from where the build knows it.
std::string EngineVersion()
{
	const std::string package = LUMARO_ENGINE_PACKAGE;
	return obs_get_version_string() +
	       (package.empty() ? std::string() : " (from " + package + ")");
}

} // namespace

std::string VersionText()
{
	const std::string problem = EngineLoadProblem();
	return "lumaro " LUMARO_VERSION "\n"
	       "engine: " +
	       (problem.empty() ? "libobs " + EngineVersion()
				: "cannot be loaded: " + problem) +
	       "\nQt: " + QtVersions() + "\nsystem: " + OperatingSystemName() +
	       "\n";
}

void LogWhatRuns()
{
	blog(LOG_INFO, "lumaro: lumaro %s, engine libobs %s, Qt %s, on %s",
	     LUMARO_VERSION, EngineVersion().c_str(), QtVersions().c_str(),
	     OperatingSystemName().c_str());
}

void LogQtPlatform()
{
	blog(LOG_INFO, "lumaro: Qt's platform plugin: %s",
	     QGuiApplication::platformName().toUtf8().constData());
}

UnwantedLibrary OtherQtMajor()
{
#if QT_VERSION_MAJOR == 5
	return {"Qt6Core", "Qt 6 (lumaro runs Qt 5)",
		"a lumaro built with Qt 6 (cmake -DLUMARO_QT_MAJOR=6) matches "
		"the engine's plugins"};
#else
	return {"Qt5Core", "Qt 5 (lumaro runs Qt 6)",
		"a lumaro built with Qt 5 (cmake -DLUMARO_QT_MAJOR=5) matches "
		"the engine's plugins"};
#endif
}
