"""Shared fixtures: the sample photographs, the rastello tool built in the same
tree, and an independent reader of the BMP files the tool writes."""

from __future__ import annotations

import atexit
import os
import shutil
import struct
import tempfile
import subprocess
from pathlib import Path
from typing import Dict, List, Optional, Tuple

import numpy as np
import pytest
from PIL import Image

REPO = Path(__file__).resolve().parents[2]
SAMPLES = REPO / "samples"
COLOUR_SAMPLES = ("astronaut", "chelsea", "coffee")
TEST_PICTURES = COLOUR_SAMPLES + ("noise",)
GREY_SAMPLE = "camera"


def find_tool() -> Path:
    named = os.environ.get("RASTELLO_TOOL")
    if named:
        return Path(named)
    trees = [REPO / "build" / "plain" / "rastello"] + sorted(REPO.glob("build/*/rastello"))
    for tool in trees:
        if tool.is_file() and os.access(tool, os.X_OK):
            return tool
    pytest.exit("the rastello tool is not built (build/plain/rastello); set RASTELLO_TOOL",
                returncode=4)


TOOL = find_tool()


def run_tool(*args: object, check: bool = True) -> subprocess.CompletedProcess:
    """Runs the tool quietly; by default a failure fails the test with its message."""
    result = subprocess.run([str(TOOL), *map(str, args), "--quiet"], capture_output=True,
                            text=True, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"rastello {' '.join(map(str, args))} failed "
                             f"({result.returncode}): {result.stderr.strip()}")
    return result


class Bmp:
    """A BMP file as the tool writes it, decoded here without the package."""

    def __init__(self, path: Path) -> None:
        data = path.read_bytes()
        assert data[:2] == b"BM"
        offset = struct.unpack_from("<I", data, 10)[0]
        (_, self.width, self.height, _, self.bits, self.compression, _, _, _, used,
         _) = struct.unpack_from("<IiiHHIIiiII", data, 14)
        entries = used if used or self.bits > 8 else (1 << self.bits if self.bits <= 8 else 0)
        self.table = np.frombuffer(data, np.uint8, 4 * entries, 54).reshape(entries, 4)
        stride = (self.bits * self.width + 31) // 32 * 4
        rows = np.frombuffer(data, np.uint8, stride * self.height, offset)
        self.rows = rows.reshape(self.height, stride)[::-1]  # top row first
        self.data = data

    def pixels(self) -> np.ndarray:
        """Components in model order (R, G, B; Y, U, V; C, M, Y, K ...)."""
        channels = self.bits // 8
        px = self.rows[:, :self.width * channels].reshape(self.height, self.width, channels)
        return px[:, :, ::-1]

    def indices(self) -> np.ndarray:
        bits = np.unpackbits(self.rows, axis=1)
        per = bits[:, :self.width * self.bits].reshape(self.height, self.width, self.bits)
        weights = (1 << np.arange(self.bits - 1, -1, -1)).astype(np.uint16)
        return (per * weights).sum(axis=2).astype(np.uint8)

    def palette(self) -> np.ndarray:
        return self.table[:, 2::-1]


# Seeded noise with every byte value in every channel, and an odd size (row
# padding): what photographs may not show, such as an operation treating the
# channels differently.
_scratch = Path(tempfile.mkdtemp(prefix="rastellox-tests-"))
atexit.register(shutil.rmtree, _scratch, True)
NOISE = np.random.default_rng(20).integers(0, 256, (67, 93, 3), dtype=np.uint8)
Image.fromarray(NOISE).save(_scratch / "noise.png")


def sample_path(name: str) -> Path:
    return _scratch / "noise.png" if name == "noise" else SAMPLES / f"{name}.png"


_cache: Dict[str, np.ndarray] = {}


def sample(name: str) -> np.ndarray:
    """A sample decoded by Pillow: H x W x 3 RGB, or H x W for the grey one."""
    if name == "noise":
        return NOISE
    if name not in _cache:
        with Image.open(sample_path(name)) as picture:
            _cache[name] = np.asarray(picture)
    return _cache[name]


@pytest.fixture(scope="session")
def tool_dir(tmp_path_factory: pytest.TempPathFactory) -> Path:
    return tmp_path_factory.mktemp("tool")
