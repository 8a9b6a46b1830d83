#pragma once

// Plugs the online services into the shell: the statistics client, the usage and error reporter
// (with its sender identity from the settings), the update window and the feedback form.

struct ShellServices;

void RegisterOnlineServices(ShellServices& services);
