#pragma once

// The side on which a dragged item lands.
enum class DragDirection { top, down, left, right, none };
