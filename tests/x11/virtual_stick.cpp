// Preloaded into the window program by the tests: once SDL's joystick subsystem has started,
// an SDL virtual joystick named TRELVANE_TEST_STICK_NAME is attached (device id 0 when no
// other stick is there), its axes standing where TRELVANE_TEST_STICK says ("X,Y" on the 0 to
// 65535 scale; the middle when unset).
#include <SDL.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void attachStick() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 2;
    const char* name = std::getenv("TRELVANE_TEST_STICK_NAME");
    desc.name = name != nullptr ? name : "Test Stick";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (stick == nullptr) {
        std::fprintf(stderr, "virtual_stick: %s\n", SDL_GetError());
        return;
    }
    int x = 32767;
    int y = 32767;
    if (const char* place = std::getenv("TRELVANE_TEST_STICK")) {
        std::sscanf(place, "%d,%d", &x, &y);
    }
    SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(x - 32768));
    SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(y - 32768));
}

} // namespace

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    using Init = int (*)(Uint32);
    static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    const int result = real(flags);
    if (result == 0 && (flags & SDL_INIT_JOYSTICK) != 0) {
        attachStick();
    }
    return result;
}
