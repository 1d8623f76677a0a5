// SPDX-License-Identifier: GPL-2.0-or-later
#include "streaming_service.h"

#include <util/bmem.h>
#include <util/platform.h>

#include "config_path.h"

// Builds the engine's service from the type, settings and hotkeys in the profile's JSON, and keeps
// it in activeService once the temporary handles are released.
OBSService activeService;

bool LoadStreamingService()
{
	char path[512];
	if (GetConfigPath(path, sizeof(path), "zandor/basic/service.json") <= 0)
		return false;

	bool loaded = false;
	char *text = os_quick_read_utf8_file(path);
	if (text) {
		obs_data_t *data = obs_data_create_from_json(text);
		// Takes effect only when the profile has no type of its own.
		obs_data_set_default_string(data, "type", "rtmp_common");
		const char *type = obs_data_get_string(data, "type");
		obs_data_t *settings = obs_data_get_obj(data, "settings");
		obs_data_t *hotkeys = obs_data_get_obj(data, "hotkeys");

		obs_service_t *service = obs_service_create(
			type, "default_service", settings, hotkeys);
		activeService = service;
		// activeService took its own reference on assignment; this drops the creation's.
		obs_service_release(service);

		obs_data_release(hotkeys);
		obs_data_release(settings);
		obs_data_release(data);
		loaded = activeService != nullptr;
	}
	bfree(text);
	return loaded;
}
