#pragma once
// Qt Quick's render loop. Its threaded loop draws each window on a thread of its own; Mesa's software
// rasterizers are not safe with that (a flush in one window's context walks the scenes of the others while
// their threads change them, and the process crashes) and they are what serves OpenGL wherever no GPU
// driver does. There every window is drawn on the UI thread instead (the basic loop).

#include <string>
#include <string_view>

namespace yorv::app {

// What decides how Qt Quick draws: its variables and the platform plugin's name.
struct RenderSetup {
  std::string render_loop;   // QSG_RENDER_LOOP
  std::string quick_backend; // QT_QUICK_BACKEND, or the older QMLSCENE_DEVICE
  std::string rhi_backend;   // QSG_RHI_BACKEND
  std::string platform;
};

// The setup of this process.
RenderSetup current_render_setup();
// Whether Qt Quick draws through OpenGL with `setup` and no render loop was asked for.
bool render_loop_ours_to_choose(const RenderSetup &setup);
// Whether a GL_RENDERER text names one of Mesa's software rasterizers.
bool software_rasterizer(std::string_view gl_renderer);
// The GL_RENDERER of an offscreen context on the running platform; empty without OpenGL.
std::string opengl_renderer();

// Call once the QApplication exists and before any Qt Quick window: asks for the basic loop when Qt Quick
// would draw through OpenGL on a software rasterizer and no loop was asked for. True when it did.
bool choose_render_loop();

} // namespace yorv::app
