/*
 * Describes an SDL virtual joystick of the game controller type, with every standard axis and
 * button, and attaches it under the caller's name.
 */
#include "Platform/Linux/Input/Tests/VirtualGameController.h"

#include <SDL2/SDL.h>

int AttachVirtualGameController(const char* name)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}
