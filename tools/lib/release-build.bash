# build/release, the program built for release as the Debian package has it:
# Debian's hardening flags (dpkg-buildflags), the prefix /usr, no tests.
# tools/package builds there and so does tools/demo, with the very same
# settings, so whichever comes second compiles nothing again. Sourced from the
# repository's top folder.

release_build=$PWD/build/release

configure_release_build() {
    export DEB_BUILD_MAINT_OPTIONS=hardening=+all
    cmake -S . -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
          -DVELLORAN_TESTS=OFF \
          -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
          -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
          -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" > /dev/null
}
