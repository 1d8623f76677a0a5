// SPDX-License-Identifier: GPL-2.0-or-later
#include "streaming_service.h"

#include <jansson.h>
#include <string>
#include <util/base.h>
#include <util/bmem.h>

#include "config_path.h"
#include "log_line.h"
#include "platform.h"

OBSService activeService;

namespace {

// Object members in the whole tree, counting stops once past limit.
size_t CountKeys(json_t *value, size_t limit)
{
	size_t count = 0;
	if (json_is_object(value)) {
		const char *key;
		json_t *member;
		json_object_foreach(value, key, member)
		{
			count += 1 + CountKeys(member, limit);
			if (count > limit)
				break;
		}
	} else if (json_is_array(value)) {
		size_t index;
		json_t *element;
		json_array_foreach(value, index, element)
		{
			count += CountKeys(element, limit);
			if (count > limit)
				break;
		}
	}
	return count;
}

// What kind of error the parser met, in words of our own: its own text
// quotes the offending token, which may be a secret (a stream key).
const char *ParseErrorKind(const json_error_t &error)
{
	switch (json_error_code(&error)) {
	case json_error_premature_end_of_input:
		return "the text ends too early";
	case json_error_end_of_input_expected:
		return "more text follows the profile's object";
	case json_error_invalid_utf8:
		return "it is not valid UTF-8";
	case json_error_duplicate_key:
		return "a key appears twice in one object";
	case json_error_null_character:
	case json_error_null_byte_in_key:
		return "it holds a null character";
	case json_error_numeric_overflow:
		return "a number is too large";
	case json_error_item_not_found:
	case json_error_invalid_syntax:
	default:
		return "it is not valid JSON";
	}
}

// What is wrong with the profile text ("is invalid: ..." or "refused: ..."),
// empty when nothing is. The same parser as the engine's, so both agree on
// what is JSON.
std::string ProfileProblem(const std::string &text)
{
	json_error_t error;
	json_t *root = json_loadb(text.data(), text.size(),
				  JSON_REJECT_DUPLICATES, &error);
	if (!root)
		return std::string("is invalid: ") + ParseErrorKind(error) +
		       " (line " + std::to_string(error.line) + ", column " +
		       std::to_string(error.column) + ")";
	std::string problem;
	json_t *type = json_is_object(root) ? json_object_get(root, "type")
					    : nullptr;
	if (!json_is_object(root))
		problem = "is invalid: its top level is not a JSON object";
	else if (type && !json_is_string(type))
		problem = "is invalid: its \"type\" is not a string";
	else if (CountKeys(root, kMaxProfileKeys) > kMaxProfileKeys)
		problem = "refused: it holds more than " +
			  std::to_string(kMaxProfileKeys) +
			  " keys, far more than any real profile";
	json_decref(root);
	return problem;
}

bool CreateService(const std::string &path, const std::string &text)
{
	obs_data_t *data = obs_data_create_from_json(text.c_str());
	obs_data_set_default_string(data, "type", "rtmp_common");
	const std::string type = obs_data_get_string(data, "type");
	const char *defaulted = obs_data_has_user_value(data, "type")
					? ""
					: " (the default: the profile names none)";
	obs_data_t *settings = obs_data_get_obj(data, "settings");
	obs_data_t *hotkeys = obs_data_get_obj(data, "hotkeys");

	obs_service_t *service = obs_service_create(
		type.c_str(), "default_service", settings, hotkeys);
	activeService = service;
	obs_service_release(service);

	obs_data_release(hotkeys);
	obs_data_release(settings);
	obs_data_release(data);

	if (activeService)
		blog(LOG_INFO,
		     "lumaro: streaming service profile %s loaded: type %s%s",
		     path.c_str(), Printable(type).c_str(), defaulted);
	else
		blog(LOG_WARNING,
		     "lumaro: streaming service profile %s not loaded: the "
		     "engine has no service of type '%s'%s",
		     path.c_str(), Printable(type).c_str(), defaulted);
	return activeService != nullptr;
}

} // namespace

bool LoadStreamingService()
{
	char *resolved = GetConfigPathAlloc("zandor/basic/service.json");
	if (!resolved)
		return false;
	std::string profilePath = resolved;
	bfree(resolved);
	// Shown in one log line whatever the configuration directory holds.
	const std::string shownPath = Printable(profilePath);
	const char *path = shownPath.c_str();

	bool loaded = false;
	std::string text, error;
	switch (ReadSmallRegularFile(profilePath.c_str(), kMaxProfileBytes, &text,
				     &error)) {
	case FileReadResult::Absent:
		blog(LOG_INFO, "lumaro: streaming service profile %s is absent",
		     path);
		break;
	case FileReadResult::NotRegularFile:
		blog(LOG_WARNING,
		     "lumaro: streaming service profile %s refused: it is not "
		     "a regular file",
		     path);
		break;
	case FileReadResult::TooLarge:
		blog(LOG_WARNING,
		     "lumaro: streaming service profile %s refused: it is "
		     "larger than %s bytes, far more than any real profile",
		     path, std::to_string(kMaxProfileBytes).c_str());
		break;
	case FileReadResult::Failed:
		blog(LOG_WARNING,
		     "lumaro: streaming service profile %s cannot be read: %s",
		     path, error.c_str());
		break;
	case FileReadResult::Read:
		const std::string problem = ProfileProblem(text);
		if (problem.empty())
			loaded = CreateService(path, text);
		else
			blog(LOG_WARNING,
			     "lumaro: streaming service profile %s %s",
			     path, problem.c_str());
		break;
	}
	return loaded;
}
