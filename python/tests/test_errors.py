"""Every way a call can fail: the exception class, the status and the tool's words."""

from __future__ import annotations

import os
import re
import struct
import subprocess
import sys
from pathlib import Path
from typing import Any, Callable, Optional

import numpy as np
import pytest

import rastellox
from rastellox import errors
from conftest import REPO, TOOL, run_tool, sample, sample_path

IMG = np.zeros((6, 7, 3), np.uint8)
GREY = np.zeros((6, 7), np.uint8)

# Refused by the package's own checks, as the tool refuses them before the library
# sees them: ValueError, no status.
REFUSED = [
    (lambda: rastellox.desaturate(IMG.astype(np.uint16)), "uint8"),
    (lambda: rastellox.desaturate(np.zeros((4, 4, 2), np.uint8)), "H x W x 3"),
    (lambda: rastellox.desaturate(np.zeros(5, np.uint8)), "shape"),
    (lambda: rastellox.brightness_contrast(IMG, brightness=101), "between -100 and 100"),
    (lambda: rastellox.brightness_contrast(IMG, contrast=1.5), "whole number"),
    (lambda: rastellox.hue_saturation(IMG, hue=181), "hue must be between -180 and 180"),
    (lambda: rastellox.hue_saturation(IMG, saturation=-256), "between -255 and 255"),
    (lambda: rastellox.hue_saturation(IMG, range=(0, 361)), "between 0 and 360"),
    (lambda: rastellox.hue_saturation(IMG, range=(10,)), "needs 2 values"),
    (lambda: rastellox.cmyk_levels(IMG, black=-101), "black must be between"),
    (lambda: rastellox.gamma(IMG, gamma=0.05), "from 0.10 to 5.00"),
    (lambda: rastellox.gamma(IMG, blue=float("nan")), "from 0.10 to 5.00"),
    (lambda: rastellox.replace_color(IMG, color=(1, 2)), "needs 3 values"),
    (lambda: rastellox.replace_color(IMG, color=(1, 2, 3), tolerance=(0, 0, 256)), "0 and 255"),
    (lambda: rastellox.filter(IMG, kind="emboss"), "kind must be one of"),
    (lambda: rastellox.filter(IMG, size=9), "size must be between 3 and 7"),
    (lambda: rastellox.filter(IMG, coefficients=[1] * 8), "needs 9 values"),
    (lambda: rastellox.filter(IMG, coefficients=[128] + [0] * 8), "-127 and 127"),
    (lambda: rastellox.filter(IMG, coefficients=[1] * 9, divisor=40000), "divisor"),
    (lambda: rastellox.filter(IMG, kind="user"), "needs coefficients"),
    (lambda: rastellox.filter(IMG, kind="file"), "needs a kernel file"),
    (lambda: rastellox.filter(IMG, grey="luma"), "grey must be one of"),
    (lambda: rastellox.dither(IMG, method="atkinson"), "method must be one of"),
    (lambda: rastellox.dither(IMG, bits=2), "1, 4 or 8"),
    (lambda: rastellox.dither(IMG, method="ordered", bits=4), "1-bit images only"),
    (lambda: rastellox.dither(IMG, method="sharp", bits=8), "1- or 4-bit"),
    (lambda: rastellox.dither(IMG, method="ordered", matrix=7), "between 0 and 6"),
    (lambda: rastellox.convert(IMG, "hsl"), "unknown colour model"),
    (lambda: rastellox.convert(IMG, "rgb", frm="cmyk"), "H x W x 4"),
    (lambda: rastellox.convert(IMG, "rgb", frm="cmyk-ucr"), "converts to, never from"),
    (lambda: rastellox.convert(IMG, "cmyk-ucr", frm="hsv"), "made from rgb only"),
    (lambda: rastellox.convert(GREY, "rgb", frm="hsv"), "H x W x 3"),
    (lambda: rastellox.convert_pixel("rgb", "rgb", (1, 2, 3)), "different models"),
    (lambda: rastellox.convert_pixel("cmyk", "rgb", (1, 2, 3)), "needs 4 values"),
    (lambda: rastellox.convert_pixel("rgb", "hsv", (1, 2, 300)), "between 0 and 255"),
    (lambda: rastellox.split(IMG, "hsl"), "unknown colour model"),
    (lambda: rastellox.merge([GREY, GREY], "rgb"), "takes 3 channels"),
    (lambda: rastellox.merge([GREY, GREY, GREY[:-1]], "rgb"), "of one size"),
    (lambda: rastellox.merge([GREY] * 3, "cmyk"), "takes 4 channels"),
]


@pytest.mark.parametrize("call,words", REFUSED, ids=[w for _, w in REFUSED])
def test_refused_arguments_raise_value_errors(call: Callable[[], Any], words: str) -> None:
    with pytest.raises(rastellox.ArgumentError) as caught:
        call()
    assert isinstance(caught.value, ValueError) and isinstance(caught.value,
                                                               rastellox.RastelloError)
    assert caught.value.status is None
    assert words in str(caught.value)


# Arguments the library would refuse, which the tool checks itself so that the
# reason is given: the package refuses them the same way, in the tool's words (with
# keyword names for its --options).
def short_kernel(tmp_path: Path) -> str:
    (tmp_path / "short.bin").write_bytes(bytes(12))
    return str(tmp_path / "short.bin")


def strong_kernel(tmp_path: Path) -> str:
    (tmp_path / "strong.bin").write_bytes(struct.pack("<10h", -100, -100, 0, 0, 0, 0, 0, 0,
                                                      0, 1))
    return str(tmp_path / "strong.bin")


AS_THE_TOOL_REFUSES = [
    ("hue-saturation", lambda img, _: rastellox.hue_saturation(img, range=(10, 10)),
     lambda _: ["--range", "10,10"]),
    ("filter", lambda img, _: rastellox.filter(img, size=4), lambda _: ["--size", "4"]),
    ("filter", lambda img, _: rastellox.filter(img, kind="blur", size=7),
     lambda _: ["--kind", "blur", "--size", "7"]),
    ("filter", lambda img, _: rastellox.filter(img, coefficients=[100, 100] + [0] * 7),
     lambda _: ["--coefficients", ",".join(["100", "100"] + ["0"] * 7)]),
    ("filter", lambda img, _: rastellox.filter(img, coefficients=[-100, -28] + [0] * 7),
     lambda _: ["--coefficients", ",".join(["-100", "-28"] + ["0"] * 7)]),
    ("filter", lambda img, _: rastellox.filter(img, kernel="/nonexistent/k.bin"),
     lambda _: ["--kernel", "/nonexistent/k.bin"]),
    ("filter", lambda img, tmp: rastellox.filter(img, kernel=short_kernel(tmp)),
     lambda tmp: ["--kernel", short_kernel(tmp)]),
    ("filter", lambda img, tmp: rastellox.filter(img, kernel=strong_kernel(tmp)),
     lambda tmp: ["--kernel", strong_kernel(tmp)]),
]


@pytest.mark.parametrize("command,call,flags", AS_THE_TOOL_REFUSES,
                         ids=[f"{c[0]}-{i}" for i, c in enumerate(AS_THE_TOOL_REFUSES)])
def test_arguments_the_library_would_refuse_are_refused_in_the_tools_words(
        command: str, call: Callable[[np.ndarray, Path], Any], flags: Callable[[Path], list],
        tmp_path: Path) -> None:
    with pytest.raises(rastellox.ArgumentError) as caught:
        call(sample("chelsea"), tmp_path)
    assert caught.value.status is None and caught.value.command == command
    tool = run_tool(command, sample_path("chelsea"), tmp_path / "o.bmp", *flags(tmp_path),
                    check=False)
    assert tool.returncode == 2
    said = tool.stderr.splitlines()[0].removeprefix("rastello ").replace("--", "")
    assert said == str(caught.value)


@pytest.mark.parametrize("call", [
    lambda e: rastellox.filter(e), lambda e: rastellox.dither(e),
    lambda e: rastellox.brightness_contrast(e)], ids=["filter", "dither", "brightness"])
def test_empty_images_are_refused_by_the_filter_family(call: Callable[[np.ndarray], Any]
                                                       ) -> None:
    with pytest.raises(rastellox.ArgumentError) as caught:
        call(np.zeros((0, 9, 3), np.uint8))
    assert caught.value.status == 19
    assert "zero width or height" in str(caught.value)


def test_failed_allocations_and_locks_raise_runtime_errors_and_leak_nothing() -> None:
    """The fault-injection cases (faults_injected.py) run against the test-only
    build of the library, which can make its nth allocation or lock fail."""
    library = TOOL.parent / "instrumented" / "librastellox.so"
    assert library.is_file(), f"{library} is not built (target rastellox_instrumented)"
    env = dict(os.environ, RASTELLOX_LIBRARY=str(library))
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          str(Path(__file__).with_name("faults_injected.py"))],
                         capture_output=True, text=True, env=env, timeout=300,
                         cwd=Path(__file__).parent)
    assert run.returncode == 0, run.stdout + run.stderr
    assert re.search(r"\b14 passed\b", run.stdout) and "skipped" not in run.stdout, run.stdout


def status_table(name: str) -> dict:
    text = (REPO / "frame" / "status_codes.h").read_text()
    body = text[text.index(f"#define RX_{name.upper()}_STATUS_LIST(X)"):]
    body = body[:body.index("\n\n")]
    # X(number, enumerator, "name", "sentence"), the sentence maybe split over lines.
    found = re.findall(r'X\((\d+),\s*\w+,\s*"[^"]*",((?:\s|\\|"[^"]*")+)\)', body)
    return {int(code): "".join(re.findall(r'"([^"]*)"', words)) for code, words in found}


def test_sentences_are_the_librarys() -> None:
    assert errors.COLOR_SENTENCES == status_table("Color")
    assert errors.FILTER_SENTENCES == status_table("Filter")


def test_errors_pickle_with_their_status() -> None:
    import pickle
    error = errors.from_status("filter", errors.FILTER, 8)
    copy = pickle.loads(pickle.dumps(error))
    assert type(copy) is rastellox.ArgumentError
    assert (copy.status, copy.family, str(copy)) == (8, "filter", str(error))
