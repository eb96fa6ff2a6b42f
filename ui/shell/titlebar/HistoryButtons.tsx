import { useEffect, useRef, useState } from 'react';
import { Button, Tooltip } from 'antd';
import { LeftOutlined, RightOutlined } from '@ant-design/icons';
import { useLocation, useNavigate, useNavigationType } from 'react-router-dom';

function historyIndex(): number {
  const state = window.history.state as { idx?: unknown } | null;
  return typeof state?.idx === 'number' ? state.idx : 0;
}

/** "后退" and "前进", usable only when there is an entry to go to. */
export function HistoryButtons() {
  const navigate = useNavigate();
  const { key } = useLocation();
  const navigationType = useNavigationType();
  const [canBack, setCanBack] = useState(false);
  const [canForward, setCanForward] = useState(false);
  // The router's index of the last entry of this page's history: a new entry drops every entry
  // after it, going back and forth keeps them. The window's history length cannot tell, since it
  // also counts the entries the tab held before the page. The first effect sets it (the first
  // navigation is a pop, which keeps the larger of the two).
  const last = useRef(0);

  useEffect(() => {
    const index = historyIndex();
    if (navigationType === 'PUSH') last.current = index;
    else last.current = Math.max(last.current, index);
    // The router's index counts the entries of this page; the first one has none before it.
    setCanBack(window.history.length > 1 && index > 0);
    setCanForward(index < last.current);
  }, [key, navigationType]);

  return (
    <div className="history-buttons">
      <Tooltip title="后退">
        <Button
          type="text"
          shape="circle"
          size="small"
          aria-label="后退"
          disabled={!canBack}
          icon={<LeftOutlined style={{ fontSize: 18 }} />}
          onClick={() => navigate(-1)}
        />
      </Tooltip>
      <Tooltip title="前进">
        <Button
          type="text"
          shape="circle"
          size="small"
          aria-label="前进"
          disabled={!canForward}
          icon={<RightOutlined style={{ fontSize: 18 }} />}
          onClick={() => navigate(1)}
        />
      </Tooltip>
    </div>
  );
}
