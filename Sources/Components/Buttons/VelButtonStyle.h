/*
 * Lists the looks VelButton picks its colours and title weight from.
 */
#pragma once

enum class VelButtonStyle { primary, secondary, destructive };
