"""The page of torvane serve in a real browser: Debian's chromium, headless,
driven by chromium-driver through selenium. The lanes are drawn; the whole
view cannot show a gap of twenty seconds that a view of one minute shows;
a clip appended by `torvane record` appears without a reload; a click on a
bar lists its clips. Screenshots of the whole view and of the zoom are
kept in the artefacts folder."""

import os
import shutil
import tempfile

import pytest

from conftest import WAIT, wait_until

# Debian's python3-selenium, with chromium and chromium-driver.
from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By


@pytest.fixture
def browser():
    for program in ("chromium", "chromedriver"):
        assert shutil.which(program), program + " is needed (chromium, chromium-driver)"
    profile = tempfile.mkdtemp(prefix="torvane-chromium.")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless=new", "--disable-gpu", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--no-first-run",
                 "--window-size=1400,600", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = webdriver.ChromeService(executable_path=shutil.which("chromedriver")) \
        if hasattr(webdriver, "ChromeService") else None
    driver = webdriver.Chrome(options=options, service=service) if service else \
        webdriver.Chrome(options=options)
    driver.set_page_load_timeout(WAIT)
    driver.set_script_timeout(WAIT)
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


def bars(driver, camera):
    return driver.execute_script(
        "return [...document.querySelectorAll('.lane[data-camera=\"%d\"] .bar')]"
        ".map((b) => [b.dataset.start, b.dataset.end]);" % camera)


def show(driver, start, end):
    for field, value in (("goto-from", start), ("goto-to", end)):
        element = driver.find_element(By.ID, field)
        element.clear()
        element.send_keys(value)
    driver.find_element(By.CSS_SELECTOR, "#goto button").click()


@pytest.fixture
def page(recording, serve, browser):
    recording.record(1, 12, "20240301120000000", 10)
    recording.record(1, 12, "20240301120220000", 10)
    recording.record(2, 7 * 24 * 6, "20240226000000000", 600, clips="none")
    server = serve(recording.folder)
    browser.get(server.url)
    wait_until(lambda: bars(browser, 1) and bars(browser, 2), "the lanes drawn")
    return browser


def test_lanes_zoom_follow_and_clips(page, recording, artefacts):
    driver = page
    # The whole view: the gap is inside one bar of camera 1.
    assert len(bars(driver, 1)) == 1, bars(driver, 1)
    driver.save_screenshot(os.path.join(artefacts, "serve-whole.png"))
    # One minute around the gap: it shows.
    show(driver, "2024-03-01T12:01:30", "2024-03-01T12:02:30")
    expected = [["2024-03-01T12:01:30.000", "2024-03-01T12:02:00.000"],
                ["2024-03-01T12:02:20.000", "2024-03-01T12:02:30.000"]]
    wait_until(lambda: bars(driver, 1) == expected, "the gap at one minute")
    labels = driver.execute_script(
        "return [...document.querySelectorAll('.tick-label')].map((l) => l.dataset.time);")
    # The axis on whole ten seconds at this zoom.
    assert labels and all(t.endswith("0.000") and t[18] == "0" for t in labels), labels
    driver.save_screenshot(os.path.join(artefacts, "serve-zoom.png"))

    # A click on the first bar lists its three clips.
    driver.find_element(By.CSS_SELECTOR, '.lane[data-camera="1"] .bar').click()
    rows = wait_until(lambda: driver.find_elements(By.CSS_SELECTOR, "#clips-rows tr"),
                      "the clips listed")
    cells = [[c.text for c in row.find_elements(By.TAG_NAME, "td")] for row in rows]
    assert [c[0] for c in cells] == ["2024-03-01T12:01:30.000", "2024-03-01T12:01:40.000",
                                     "2024-03-01T12:01:50.000"]
    assert cells[0][3].endswith("Event20240301120130000.avi") and cells[0][4] == "open"

    # A clip appended by the recorder appears without a reload.
    driver.execute_script("window.notReloaded = true;")
    show(driver, "2024-03-01T12:03:30", "2024-03-01T12:05:00")
    wait_until(lambda: bars(driver, 1) == [["2024-03-01T12:03:30.000",
                                            "2024-03-01T12:04:11.000"]], "the last clip")
    recording.record(1, 1, "20240301120420000", 10)
    wait_until(lambda: bars(driver, 1) == [["2024-03-01T12:03:30.000",
                                            "2024-03-01T12:04:21.000"]], "the appended clip")
    # And a clip the recorder removes leaves its gap.
    recording.remove(1, "20240301120340000")
    wait_until(lambda: bars(driver, 1) == [["2024-03-01T12:03:30.000", "2024-03-01T12:03:40.000"],
                                           ["2024-03-01T12:03:50.000", "2024-03-01T12:04:21.000"]],
               "the removed clip's gap")
    assert driver.execute_script("return window.notReloaded === true;")

    # The wheel zooms in around the pointer.
    before = driver.find_element(By.ID, "view-range").text
    driver.execute_script(
        "const box = document.getElementById('axis').getBoundingClientRect();"
        "document.getElementById('timeline').dispatchEvent(new WheelEvent('wheel', "
        "{deltaY: -300, clientX: box.left + box.width / 2, clientY: box.top, bubbles: true,"
        " cancelable: true}));")
    wait_until(lambda: driver.find_element(By.ID, "view-range").text != before, "the wheel zoom")
    # 90 s times e^(-300 x 0.002), around the middle.
    assert "(49 s)" in driver.find_element(By.ID, "view-range").text, \
        driver.find_element(By.ID, "view-range").text

    # A drag over a lane selects an interval, whose export is offered.
    track = driver.find_element(By.CSS_SELECTOR, '.lane[data-camera="1"] .track')
    width = track.size["width"]
    ActionChains(driver).move_to_element_with_offset(track, -width // 4, 0).click_and_hold() \
        .move_by_offset(width // 2, 0).release().perform()
    link = wait_until(lambda: driver.find_element(By.ID, "selection").is_displayed() and
                      driver.find_element(By.ID, "export-list").get_attribute("href"),
                      "the selection's export")
    assert "camera=1&sub=0&from=" in link and link.endswith("&format=ffconcat")
    listing = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch(arguments[0]).then((r) => r.text()).then(done);", link)
    assert listing.startswith("ffconcat version 1.0\nfile '"), listing
