import { describe, expect, it } from 'vitest';
import { PlayReporter, type ReportableTrack } from './playReports';

const online = (n: number): ReportableTrack => ({ id: `cloud:${n}`, source: 'cloud', remoteId: n });
const local: ReportableTrack = { id: 'local:/m/a.wav', source: 'local', remoteId: null };
const candidate: ReportableTrack = { id: 'cloud-candidate:none:x', source: 'cloud_candidate' };

type Step =
  | ['at', number] // seconds since the start
  | ['playing', ReportableTrack]
  | ['paused', ReportableTrack, boolean?]
  | ['ended', ReportableTrack]
  | ['change', ReportableTrack | null, ReportableTrack]
  | ['check', ReportableTrack];

function run(steps: Step[]): Array<[string, number]> {
  let now = 0;
  const sent: Array<[string, number]> = [];
  const reporter = new PlayReporter(
    (id, s) => sent.push([id, s]),
    () => now,
  );
  for (const step of steps) {
    switch (step[0]) {
      case 'at':
        now = step[1] * 1000;
        break;
      case 'playing':
        reporter.playing(step[1]);
        break;
      case 'paused':
        reporter.paused(step[1], step[2] ?? false);
        break;
      case 'ended':
        reporter.ended(step[1]);
        break;
      case 'change':
        reporter.trackChanged(step[1], step[2]);
        break;
      case 'check':
        reporter.check(step[1]);
        break;
    }
  }
  return sent;
}

/** The checks every ten seconds from `from` to `to` seconds. */
const checks = (track: ReportableTrack, from: number, to: number): Step[] =>
  Array.from({ length: Math.floor((to - from) / 10) + 1 }, (_, i) => [
    ['at', from + i * 10] as Step,
    ['check', track] as Step,
  ]).flat();

describe('play reports', () => {
  it.each<[string, Step[], Array<[string, number]>]>([
    [
      '45 s without a pause: one report at a check, then the whole stretch on leaving',
      [['at', 0], ['playing', online(1)], ...checks(online(1), 10, 40), ['at', 45], ['change', online(1), online(2)]],
      [
        ['1', 30],
        ['1', 45],
      ],
    ],
    [
      'a pause ends the stretch without a report; the resume starts a new one',
      [
        ['playing', online(1)],
        ['at', 20],
        ['paused', online(1)],
        ['at', 50],
        ['playing', online(1)],
        ...checks(online(1), 60, 70),
        ['at', 75],
        ['change', online(1), online(2)],
      ],
      [['1', 25]],
    ],
    [
      'a short song played to its end is reported once, pause before ended included',
      [
        ['playing', online(3)],
        ['at', 12],
        ['paused', online(3), true],
        ['ended', online(3)],
      ],
      [['3', 12]],
    ],
    [
      'a song played to its end without a pause event is reported at its end',
      [
        ['playing', online(3)],
        ['at', 12],
        ['ended', online(3)],
      ],
      [['3', 12]],
    ],
    [
      'repeat one: the check reports once, each end reports its own stretch',
      [
        ['playing', online(4)],
        ...checks(online(4), 10, 30),
        ['at', 35],
        ['ended', online(4)],
        ['playing', online(4)],
        ...checks(online(4), 40, 70),
      ],
      [
        ['4', 30],
        ['4', 35],
      ],
    ],
    [
      'a local track never reports; leaving an online track for a local one reports nothing',
      [
        ['playing', local],
        ...checks(local, 10, 40),
        ['change', local, online(1)],
        ['playing', online(1)],
        ['at', 50],
        ['change', online(1), local],
      ],
      [],
    ],
    ['a candidate is not reportable until prepared', [['playing', candidate], ...checks(candidate, 10, 40)], []],
    [
      'the stretch starts when the element plays, not when the track becomes current',
      [
        ['change', online(1), online(2)],
        ['at', 20],
        ['playing', online(2)],
        ['at', 22],
        ['change', online(2), online(3)],
      ],
      [['2', 2]],
    ],
    [
      'under half a second is no report',
      [
        ['playing', online(1)],
        ['at', 0.4],
        ['change', online(1), online(2)],
      ],
      [],
    ],
    [
      'a failed play (no playing event) reports nothing',
      [
        ['change', null, online(1)],
        ['at', 40],
        ['check', online(1)],
        ['change', online(1), online(2)],
      ],
      [],
    ],
  ])('%s', (_name, steps, expected) => {
    expect(run(steps)).toEqual(expected);
  });
});
