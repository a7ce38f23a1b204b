#pragma once

#include "Models/LocalizedText.h"

#include <exception>

// The text shown for a failed sign-in or account creation. The account
// service's codes are mapped only for errors of its own domain; every other
// error gives its own description.
LocalizedText authErrorMessage(const std::exception& error);
