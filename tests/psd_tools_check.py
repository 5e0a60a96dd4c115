#!/usr/bin/env python3
"""Compares what stratavue-survey --details reads of every document in a folder
with what psd-tools, an independent reader, makes of it: the document's
properties and every node of its layer tree, field by field. Each difference
must be listed, with the bytes that show who is right, in the table of known
differences; a difference not listed, or a listed one that no longer occurs,
fails.

    psd_tools_check.py SURVEY FOLDER DIFFERENCES

Exits 77 (skipped) when psd-tools or the folder is missing, unless CI=true.
"""

import datetime
import io
import json
import logging
import os
import subprocess
import sys
import warnings

SKIP = 77


def skip(message):
    if os.environ.get('CI', '').lower() == 'true':
        print(message + ' (required when CI=true)')
        sys.exit(1)
    print('SKIP: ' + message)
    sys.exit(SKIP)


try:
    from psd_tools import PSDImage
    from psd_tools.api.layers import AdjustmentLayer, FillLayer
    from psd_tools.constants import Resource, Tag
    from PIL import ImageCms
except ImportError as error:
    skip('psd-tools is not installed (Debian: python3-psd-tools): %s' % error)

# psd-tools names every block it does not know; none of them matters here.
logging.disable(logging.CRITICAL)
survey, folder, table = sys.argv[1:4]
if not os.path.isfile(os.path.join(folder, 'expected.tsv')):
    skip('no documents at ' + folder)

KINDS = {'pixel': 'pixel', 'group': 'group', 'artboard': 'group', 'type': 'text',
         'smartobject': 'smart-object', 'shape': 'shape'}
LABELS = ['none', 'red', 'orange', 'yellow', 'green', 'blue', 'violet', 'gray']


def kind(layer):
    if layer.kind in KINDS:
        return KINDS[layer.kind]
    if isinstance(layer, FillLayer):
        return 'fill'
    if isinstance(layer, AdjustmentLayer):
        return 'adjustment'
    return layer.kind


def node(layer):
    blocks = layer.tagged_blocks
    fill = blocks.get_data(Tag.BLEND_FILL_OPACITY) if blocks is not None else None
    label = blocks.get_data(Tag.SHEET_COLOR_SETTING) if blocks is not None else None
    label = None if label is None else int(label)
    blend = layer.blend_mode
    return {
        'name': layer.name,
        'kind': kind(layer),
        'visible': layer.visible,
        'effective_visible': layer.is_visible(),
        'opacity': layer.opacity,
        'fill_opacity': 255 if fill is None else int(fill),
        'blend_mode': None if blend is None else blend.value.decode('latin-1'),
        'clipped': layer.clipping_layer,
        'mask': layer.has_mask(),
        'vector_mask': layer.has_vector_mask(),
        'color_label': 'none' if label is None else (LABELS[label] if label < 8 else str(label)),
        'id': None if layer.layer_id == -1 else layer.layer_id,
        'children': [node(child) for child in layer] if layer.is_group() else [],
    }


def fonts(document):
    names = []
    for layer in document.descendants():
        if layer.kind != 'type':
            continue
        font_set = layer.resource_dict['FontSet']
        for run in layer.engine_dict['StyleRun']['RunArray']:
            sheet = run['StyleSheet']['StyleSheetData']
            if 'Font' in sheet:
                name = font_set[int(sheet['Font'])]['Name'].value
                if name not in names:
                    names.append(name)
    return names


def theirs(path):
    document = PSDImage.open(path)
    resources = document.image_resources
    resolution = resources.get_data(Resource.RESOLUTION_INFO)
    profile = resources.get_data(Resource.ICC_PROFILE)
    if profile:
        profile = ImageCms.getProfileDescription(
            ImageCms.ImageCmsProfile(io.BytesIO(profile))).strip()
    version = resources.get_data(Resource.VERSION_INFO)
    tree = [node(layer) for layer in document]
    count = lambda nodes: sum(1 + count(n['children']) for n in nodes)
    info = os.stat(path)
    return {
        'depth': document.depth,
        'resolution': None if resolution is None else round(resolution.horizontal / 65536, 2),
        'icc_profile': profile or None,
        'composite': None if version is None else bool(version.has_composite),
        'layer_count': count(tree),
        'file_size': info.st_size,
        'modified': datetime.datetime.fromtimestamp(int(info.st_mtime), datetime.timezone.utc)
                            .strftime('%Y-%m-%dT%H:%M:%SZ'),
        'fonts': fonts(document),
        'tree': tree,
    }


def differences(name, ours, other):
    found = []

    def compare(where, field, a, b):
        if a != b:
            found.append((name, where, field, repr(a), repr(b)))

    for field in ('depth', 'resolution', 'icc_profile', 'composite', 'layer_count',
                  'file_size', 'modified', 'fonts'):
        compare('', field, ours[field], other[field])

    def walk(mine, their, where):
        if [n['name'] for n in mine] != [n['name'] for n in their]:
            compare(where, 'children', [n['name'] for n in mine], [n['name'] for n in their])
            return
        for index, (a, b) in enumerate(zip(mine, their)):
            here = '%s/%d' % (where, index)
            for field in a:
                if field != 'children':
                    compare(here, field, a[field], b[field])
            walk(a['children'], b['children'], here)

    walk(ours['tree'], other['tree'], '')
    return found


run = subprocess.run([survey, '--format', 'json', '--details', '--fonts', '--include-psb',
                      folder], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
rows = json.loads(run.stdout)
if not rows:
    print('the survey listed no documents')
    sys.exit(1)
found = []
for row in rows:
    name = os.path.basename(row['path'])
    with warnings.catch_warnings():
        warnings.simplefilter('ignore')
        try:
            other = theirs(row['path'])
        except Exception as error:  # psd-tools refuses some documents
            found.append((name, '', 'read', 'read', 'refused: ' + type(error).__name__))
            continue
    found.extend(differences(name, row, other))

known = {}
with open(table, encoding='utf-8') as lines:
    for line in lines:
        if line.startswith('#') or not line.strip():
            continue
        cells = line.rstrip('\n').split('\t')
        known[tuple(cells[:5])] = cells[5] if len(cells) > 5 else ''

status = 0
for difference in found:
    if difference not in known:
        print('unexplained difference: ' + '\t'.join(difference))
        status = 1
for difference in known:
    if difference not in found:
        print('listed difference no longer seen: ' + '\t'.join(difference))
        status = 1
print('%d documents compared with psd-tools, %d differences, all explained' % (len(rows), len(found))
      if status == 0 else '%d documents compared' % len(rows))
sys.exit(status)
