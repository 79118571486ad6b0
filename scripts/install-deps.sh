#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Does nothing when all are present.
set -euo pipefail

# With --fuzz: only what the fuzz targets add (make fuzz). clang 19 is the first Debian clang whose
# front end builds the engine against the system's C++ library (std::source_location), and its
# runtime package carries libFuzzer and the sanitizer runtimes.
packages=(
  g++ make cmake ninja-build ccache mold git python3
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libunwind-dev
  liblz4-dev liblzma-dev libglu1-mesa-dev
  libxxhash-dev xz-utils
  # libcrypto: the asset-bundle cache's older folder names (SHA-1 digests), the platform layer's
  # digests and RSA signature check.
  libssl-dev
  # The web requests' HTTP and HTTPS transfers (easy and multi interfaces, TLS through OpenSSL).
  libcurl4-openssl-dev
  # The player preferences files are XML.
  libtinyxml-dev
  # The managed runtime (loaded from the data folder through the engine's own runtime library) and
  # the C# compiler of the engine's assemblies.
  mono-runtime libmono-2.0-dev libmonosgen-2.0-dev mono-mcs
  # The window, its OpenGL context and input; the tests' X server and Mesa's software OpenGL.
  libsdl2-dev xvfb xauth x11-utils libgl1-mesa-dri
  # Tests only: XTest, through which the window tests click and type into the player's window.
  libxtst-dev
  # The GL device's types (GL/glcorearb.h) and the EGL library behind SDL2's offscreen driver, on
  # which the GL device's tests make their contexts without an X server.
  libgl-dev libegl1 libegl-mesa0
  # xwd: the program test's screenshot of the player's window.
  x11-apps
  # The test X server's window manager (fullscreen windows are sized by one).
  jwm
  # The device layer's texture-id map is sparsehash's dense hash map (header only).
  libsparsehash-dev
  # The graphics tests' image compare program reads and writes PNG frames; the images subsystem
  # decodes and encodes PNG and JPEG files and writes EXR files.
  libpng-dev libjpeg62-turbo-dev libtinyexr-dev
  # Tests only: an EXR reader independent of the writer, which reads the written files back.
  libopenexr-dev
  # The high-quality image resize of the textures subsystem (stb_image_resize).
  libstb-dev
  # The shader expression parser and scanner are generated at build time.
  bison flex
  # The Vulkan back end opens the loader at run time; its tests use the validation layer, lavapipe,
  # and compile and check SPIR-V with the shader tools.
  libvulkan-dev vulkan-validationlayers mesa-vulkan-drivers glslang-tools spirv-tools
  # Benchmark programs only: the peers the hot paths are measured against.
  libjemalloc-dev libmimalloc-dev libisal-dev
  # The mesh welding peer (tests and benchmarks only).
  libmeshoptimizer-dev
  # The 2D solver's reference and benchmark peer (tests and benchmarks only).
  libbox2d-dev
  # The composite and auto-tiled polygon colliders unite their integer paths with the polygon
  # clipping library (header polyclipping/clipper.hpp, library polyclipping).
  libpolyclipping-dev
  # The 3D physics module's kit layer simulates over Bullet (single precision).
  libbullet-dev
  # tests and benchmarks only: the navigation peer
  librecast-dev
  # Fonts and text: faces, metrics and glyph bitmaps come from FreeType; the tests' fixture fonts
  # (and the built-in font) are the DejaVu fonts this package installs.
  libfreetype-dev fonts-dejavu-core
  # tests only: the text game's installed-font checks read the family's extra-light face
  fonts-dejavu-extra
  # The legacy networking's ping runs the system's ping program.
  iputils-ping
  # The networking kit layer carries its peers' traffic over ENet.
  libenet-dev
  # The transport's websocket host (its TLS through OpenSSL).
  libwebsockets-dev
  # The JSON transfers build their documents with RapidJSON (header only).
  rapidjson-dev
  # Tests only: an independent JSON reader that reads back every text the JSON writer produces.
  nlohmann-json3-dev
  # Benchmarks only: the JSON parsing peer.
  libsimdjson-dev
  # The video player's WebM decoder (the Matroska parser, VP8 decoding, the Vorbis audio track)
  # and the audio kit's Ogg Vorbis sounds.
  libwebm-dev libvpx-dev libvorbis-dev libogg-dev
  # Movie textures: Ogg Theora video through the legacy decoding interface (the tests also use its
  # encoder to write their movies).
  libtheora-dev
  # Tests and benchmarks only: the CPU reference of the colour conversion and the decode peer.
  libyuv-dev vpx-tools
  # Tests and benchmarks only: the quality reference and peer of the audio kit's resampler.
  libsamplerate0-dev
)
if [ "${1:-}" = "--fuzz" ]; then
  # llvm: the symbolizer clang's sanitizer runtimes call to name a report's frames and to match the
  # leak suppressions (by function name) at the end of every sanitizer test run.
  packages+=(clang-19 libclang-rt-19-dev llvm)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
run_as_root=()
if [ "$(id -u)" -ne 0 ]; then
  run_as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_as_root[@]}" apt-get update -qq
"${run_as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
