"""Where the package finds its library: bundled beside the module, else by its
versioned SONAME on the loader's path, as an installed library is found."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import rastellox
from rastellox import _library

PROBE = ("import rastellox, numpy as np; "
         "print(rastellox._library.path); "
         "print(rastellox.desaturate(np.full((2, 3, 3), 200, np.uint8))[0, 0].tolist())")


def package_copy_without_library(tmp_path: Path) -> Path:
    installed = Path(rastellox.__file__).parent
    site = tmp_path / "site"
    shutil.copytree(installed, site / "rastellox",
                    ignore=shutil.ignore_patterns("librastellox.so*", "__pycache__"))
    return site


def run(site: Path, library_dir: Path | None) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k not in ("LD_LIBRARY_PATH", "PYTHONPATH")}
    env["PYTHONPATH"] = str(site)
    if library_dir is not None:
        env["LD_LIBRARY_PATH"] = str(library_dir)
    return subprocess.run([sys.executable, "-c", PROBE], capture_output=True, text=True,
                          env=env, cwd=site, timeout=60)


def test_the_installed_package_carries_its_library() -> None:
    assert _library.path is not None
    assert Path(_library.path).parent == Path(rastellox.__file__).parent


def test_an_installed_library_is_found_by_its_soname(tmp_path: Path) -> None:
    site = package_copy_without_library(tmp_path)
    lib_dir = tmp_path / "lib"
    lib_dir.mkdir()
    shutil.copy2(Path(_library.path).resolve(),
                 lib_dir / f"librastellox.so.{_library.SONAME_MAJOR}")
    found = run(site, lib_dir)
    assert found.returncode == 0, found.stderr
    here = rastellox.desaturate(np.full((2, 3, 3), 200, np.uint8))[0, 0].tolist()
    assert found.stdout.split("\n")[:2] == [f"librastellox.so.{_library.SONAME_MAJOR}",
                                            str(here)]


def test_no_library_anywhere_is_an_import_error_that_says_what_was_tried(tmp_path: Path
                                                                         ) -> None:
    site = package_copy_without_library(tmp_path)
    empty = tmp_path / "empty"
    empty.mkdir()
    missing = run(site, empty)
    if missing.returncode == 0:
        pytest.skip("this machine has the library installed on the loader's path")
    assert "ImportError: rastellox: librastellox could not be loaded" in missing.stderr
    assert f"librastellox.so.{_library.SONAME_MAJOR}" in missing.stderr
