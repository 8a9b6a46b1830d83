#pragma once

#include "FormatModule.h"

#include <span>

// The catalogue's modules in registration order; the order decides ties between equal signatures.
std::span<const file_hint* const> list_file_enable();
