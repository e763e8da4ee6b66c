#include "PatternGenerator.h"
