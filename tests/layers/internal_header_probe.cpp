// Must not compile: a program that links the engine reaches its public header only.
#include "engine/hlsound.h"
#include "engine/recorder.h"
