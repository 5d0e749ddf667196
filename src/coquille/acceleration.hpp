#pragma once
// Whether the page is drawn with WebKit's own acceleration policy (GL
// compositing) or without it. Compositing pays on a GPU (video and layers
// composited cheaply, the blurs drawn); on software GL it costs memory and
// the first frame for nothing. Decided once, at start.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vornal::coquille {

// The support override: "oui", "non" or "auto" (unset or empty: "auto").
inline constexpr std::string_view variable_acceleration = "VORNAL_ACCELERATION";

struct ChoixAcceleration {
  bool materielle = false;  // WebKit's own policy; false: no GL compositing
  std::string raison;       // for the log
};

// `demande` is the override's value; `gl_logiciel` tells that Mesa was told
// to render in software (LIBGL_ALWAYS_SOFTWARE). Otherwise GL is taken as
// hardware when a render node under `dri` is usable and its kernel driver
// (read under `drm`, sysfs) drives a GPU. No GL context is made: loading a
// driver to ask its renderer would cost the first frame tens of milliseconds.
ChoixAcceleration choisir_acceleration(std::optional<std::string_view> demande, bool gl_logiciel,
                                       const std::filesystem::path& dri = "/dev/dri",
                                       const std::filesystem::path& drm = "/sys/class/drm");

}  // namespace vornal::coquille
