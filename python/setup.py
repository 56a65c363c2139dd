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


class BuildWithLibrary(build_py):
    def run(self):
        super().run()
        library = library_to_bundle()
        target_dir = Path(self.build_lib) / "rastellox"
        for old in target_dir.glob("librastellox.so*"):
            old.unlink()
        if library is None:
            print("rastellox: no librastellox.so found to bundle; the installed library "
                  "will be looked up by its SONAME")
            return
        # One real file, under the plain name: the module loads it by path.
        shutil.copy2(library.resolve(), target_dir / "librastellox.so")
        print(f"rastellox: bundled {library.resolve()}")


setup(cmdclass={"build_py": BuildWithLibrary})
