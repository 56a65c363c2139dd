"""Builds the package with the library it runs on bundled beside the module, as a
wheel ships it.

The library is taken from, in order: the file named by RASTELLOX_LIBRARY (for a
build tree elsewhere or an installed prefix), else build/plain/librastellox.so of this
repository, else the newest other build tree's (../build/*/, sanitizer builds left
out).  With none found the package is built
without a copy and finds an installed library by its SONAME at import.
"""

import os
import shutil
from pathlib import Path

from setuptools import setup
from setuptools.dist import Distribution
from setuptools.command.build_py import build_py

HERE = Path(__file__).resolve().parent


def library_to_bundle():
    named = os.environ.get("RASTELLOX_LIBRARY")
    if named:
        path = Path(named)
        if not path.is_file():
            raise SystemExit(f"RASTELLOX_LIBRARY={named} is not a file")
        return path
    # Build trees of the repository; sanitizer builds would need their run times
    # preloaded, so they are passed over.
    build = HERE.parent / "build"
    if (build / "plain" / "librastellox.so").is_file():
        return build / "plain" / "librastellox.so"
    trees = sorted(build.glob("*/librastellox.so"))
    trees = [t for t in trees if not any(s in t.parent.name for s in ("asan", "tsan", "fuzz"))]
    if not trees:
        return None
    return max(trees, key=lambda p: p.resolve().stat().st_mtime)


def compile_pixel_copies(target_dir):
    """Builds librxpixels.so, the reordering copy the package calls through ctypes;
    without a C compiler the package does that copy with numpy."""
    import tempfile
    try:
        from setuptools._distutils.ccompiler import new_compiler
        from setuptools._distutils.errors import CCompilerError, DistutilsError
        from setuptools._distutils.sysconfig import customize_compiler
    except ImportError:  # an older setuptools: the standard library's distutils
        from distutils.ccompiler import new_compiler
        from distutils.errors import CCompilerError, DistutilsError
        from distutils.sysconfig import customize_compiler
    built = target_dir / "librxpixels.so"
    if built.exists():
        built.unlink()
    compiler = new_compiler()
    customize_compiler(compiler)
    with tempfile.TemporaryDirectory() as scratch:
        try:
            objects = compiler.compile([str(HERE / "rastellox" / "_pixels.c")],
                                       output_dir=scratch, extra_preargs=["-O2", "-fPIC"])
            compiler.link_shared_object(objects, str(built))
        except (CCompilerError, DistutilsError, OSError) as error:
            print(f"rastellox: the pixel copies are not compiled ({error}); numpy does them")
            return
    print("rastellox: compiled librxpixels.so")


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        compile_pixel_copies(Path(self.build_lib) / "rastellox")
        library = library_to_bundle()
        target_dir = Path(self.build_lib) / "rastellox"
        for old in target_dir.glob("librastellox.so*"):  # a bundle from an earlier build
            old.unlink()
        if library is None:
            print("rastellox: no librastellox.so found to bundle; the installed library "
                  "will be looked up by its SONAME")
            return
        # One real file, under the plain name: the module loads it by path.
        shutil.copy2(library.resolve(), target_dir / "librastellox.so")
        print(f"rastellox: bundled {library.resolve()}")


class BinaryDistribution(Distribution):
    """The package carries native libraries: its wheel is for this platform only."""

    def has_ext_modules(self):
        return True


setup(cmdclass={"build_py": BuildWithLibrary}, distclass=BinaryDistribution)
