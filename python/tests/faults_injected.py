"""Fault injection, run by test_errors.py against the test-only build of the library
(RASTELLOX_LIBRARY names it), whose nth allocation or lock can be made to fail."""

from __future__ import annotations

import re

import numpy as np
import pytest

import rastellox
from rastellox._library import lib
from conftest import sample

if not hasattr(lib, "RxFailAllocation"):
    pytest.fail("this build of the library has no fault injection", pytrace=False)

OPERATIONS = {
    "desaturate": lambda img: rastellox.desaturate(img),
    "hue-saturation": lambda img: rastellox.hue_saturation(img, hue=30),
    "filter": lambda img: rastellox.filter(img, kind="sharpen"),
    "dither": lambda img: rastellox.dither(img, "jjn", 4),
    "brightness-contrast": lambda img: rastellox.brightness_contrast(img, 10, 10),
    "split": lambda img: rastellox.split(img, "hsv"),
    "merge": lambda img: rastellox.merge([img[:, :, 0]] * 3, "hsv"),
}


@pytest.mark.parametrize("injector", ["RxFailAllocation", "RxFailLock"])
@pytest.mark.parametrize("name", OPERATIONS)
def test_failed_allocations_and_locks_raise_runtime_errors_and_leak_nothing(
        name: str, injector: str) -> None:
    """Makes the nth allocation (lock) fail, once or from then on, for n = 1, 2, ...:
    the package's own blocks and then the library's.  Every failure is an
    OperationError, the library's ones with a status, and no block outlives it."""
    img = sample("chelsea")[:40, :50]
    expected = OPERATIONS[name](img)
    inject = getattr(lib, injector)
    library_failures = 0
    before = lib.RxLiveBlockCount()
    for n in range(1, 12):
        for persistent in (0, 1):
            inject(n, persistent)
            try:
                result = OPERATIONS[name](img)
            except rastellox.ArgumentError as error:
                # The library reads the tag of a block it cannot lock as a tag that
                # does not match: a lock failure can come back as status 2.
                assert (injector, error.status) == ("RxFailLock", 2), str(error)
                library_failures += 1
            except rastellox.OperationError as error:
                assert isinstance(error, RuntimeError)
                assert re.match(rf"{name}: .+", str(error))
                if error.status is not None:
                    library_failures += 1
                    assert str(error).endswith(f"(status {error.status})")
            else:  # past the operation's last allocation (lock): it ran whole
                if isinstance(result, tuple):
                    for got, want in zip(result, expected):
                        np.testing.assert_array_equal(got, want)
                else:
                    np.testing.assert_array_equal(result, expected)
            finally:
                inject(0, 0)
            assert lib.RxLiveBlockCount() == before, f"blocks leaked, {injector}({n})"
    # merge writes into a target the package made: the library allocates nothing.
    assert library_failures > 0 or (name, injector) == ("merge", "RxFailAllocation")


