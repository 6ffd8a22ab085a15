#include "render_loop.h"

#include <algorithm>
#include <cctype>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace yorv::app {

namespace {

std::string variable(const char *name) {
  return qEnvironmentVariable(name).toStdString();
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

} // namespace

RenderSetup current_render_setup() {
  RenderSetup s;
  s.render_loop = variable("QSG_RENDER_LOOP");
  s.quick_backend = variable("QT_QUICK_BACKEND");
  if (s.quick_backend.empty())
    s.quick_backend = variable("QMLSCENE_DEVICE");
  s.rhi_backend = variable("QSG_RHI_BACKEND");
  s.platform = QGuiApplication::platformName().toStdString();
  return s;
}

bool render_loop_ours_to_choose(const RenderSetup &setup) {
  if (!setup.render_loop.empty())
    return false;
  // Any other scene graph backend (software, a plugin) brings its own loop.
  if (!setup.quick_backend.empty() && setup.quick_backend != "rhi")
    return false;
  // OpenGL is the default here; Qt Quick takes a name it does not know for the default too.
  for (const char *other : {"vulkan", "null", "d3d11", "d3d", "d3d12", "metal"})
    if (setup.rhi_backend == other)
      return false;
  return setup.platform != "offscreen";
}

bool software_rasterizer(std::string_view gl_renderer) {
  const std::string r = lower(gl_renderer);
  // "Software Rasterizer" is what the old swrast driver calls itself.
  for (const char *name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (r.find(name) != std::string::npos)
      return true;
  return false;
}

std::string opengl_renderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
    return {};
  const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
  std::string renderer = text ? text : "";
  context.doneCurrent();
  return renderer;
}

bool choose_render_loop() {
  if (!render_loop_ours_to_choose(current_render_setup()) || !software_rasterizer(opengl_renderer()))
    return false;
  // Qt Quick reads it when its first window is made.
  qputenv("QSG_RENDER_LOOP", "basic");
  return true;
}

} // namespace yorv::app
