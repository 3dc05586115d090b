#pragma once

#include "stack/bridge.h"
#include "stack/sound_device.h"
#include "stack/sound_manager.h"

// The sound devices and levels as the engine offers them to the settings,
// which choose among them without reaching into the stack.
namespace tellaro::sip {

using SoundDeviceInfo = stack::SoundDeviceInfo;
// Indexes into the device list; SoundManager's kDefaultDevice or kNullDevice
// when none of them is in use.
using SoundDevicePair = stack::SoundManager::DevicePair;
using SoundLevels = stack::Bridge::Levels;

}  // namespace tellaro::sip
