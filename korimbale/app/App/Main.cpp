#include "KorimbaleApplication.h"

START_JUCE_APPLICATION (korimbale::KorimbaleApplication)
