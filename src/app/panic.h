#pragma once

// The panic hook and the exception guard live with the platform, which needs them at every C
// callback; the application reaches them here as it always has.
#include "platform/panic.h"
