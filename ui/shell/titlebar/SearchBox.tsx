import { useState } from 'react';
import { Input } from 'antd';
import { SearchOutlined } from '@ant-design/icons';
import { useNavigate } from 'react-router-dom';

/** The address a search for `text` opens, or null for a text of blanks. */
export function searchPath(text: string): string | null {
  const query = text.trim();
  return query === '' ? null : `/search?q=${encodeURIComponent(query)}`;
}

export function SearchBox() {
  const navigate = useNavigate();
  const [text, setText] = useState('');
  return (
    <Input
      className="header-search"
      aria-label="搜索"
      placeholder="搜索音乐、歌手、专辑"
      prefix={<SearchOutlined style={{ fontSize: 16, color: 'var(--text-muted)' }} />}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onPressEnter={() => {
        const path = searchPath(text);
        if (path) navigate(path);
      }}
    />
  );
}
